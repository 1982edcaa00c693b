// The two usage texts: the long one for -Help, the short one for -h, -H, -?,
// an unknown -m sub-option and arguments that name no option.
#pragma once

void print_usage(bool long_form);

"""The two usage texts as VCPROBE.COM writes them to a redirected standard
output (CR LF line ends), typed from the program's usage texts. The C++
tests' copy, as screen rows, is usage_texts.h beside this file."""

LONG_USAGE = (
    b"\r\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\r\n"
    b"\r\n        -?         Display this message."
    b"\r\n        -f(>fname) dump registers value (to file 'fname'.)"
    b"\r\n        -d         display DDC monitor EDID data."
    b"\r\n        -de        Dump DDC monitor EDID block."
    b"\r\n        -dv        Dump DDC monitor VDIF file."
    b"\r\n        -m         display supported extended mode by mode."
    b"\r\n        -ms        display supported extended mode using set mode."
    b"\r\n        -md        display supported extended mode using get default refr."
    b"\r\n        -mc        display supported extended mode ordered by color."
    b"\r\n        -mr        display supported extended mode ordered by resolution.\r\n"
)

SHORT_USAGE = (
    b"\r\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\r\n"
    b"\r\n        -?         Display this message."
    b"\r\n        -f(>fname) dump registers value (to file 'fname'.)"
    b"\r\n        -d         display DDC monitor EDID data."
    b"\r\n        -de        Dump DDC monitor EDID block."
    b"\r\n        -m         display supported extended mode by mode."
    b"\r\n        -mc        display supported extended mode by color."
    b"\r\n        -mr        display supported extended mode by resolution.\r\n"
)

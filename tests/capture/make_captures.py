#!/usr/bin/env python3
"""Writes tests/data/captures/*.json anew: VCSNAP.COM run in DOSBox on each
machine the capture checks use, and under the QEMU loader on each QEMU PC.
From the build folder:

    VCSNAP_COM=VCSNAP.COM VCPROBE_SCRSAVE=tests/dos/SCRSAVE.COM \\
        VCPROBE_QLOADER=tests/qemu/QLOADER.IMG \\
        python3 ../tests/capture/make_captures.py [NAME...]

NAMEs (svga_s3, qemu_pc_std, ...) write only those captures.
"""
import sys

import capture

wanted = sys.argv[1:] or capture.MACHINES + list(capture.QEMU_PCS)
unknown = set(wanted) - set(capture.MACHINES) - set(capture.QEMU_PCS)
if unknown:
    sys.exit(f"no such capture: {', '.join(sorted(unknown))}")
dosbox = [m for m in capture.MACHINES if m in wanted]
qemu = [pc for pc in capture.QEMU_PCS if pc in wanted]
captured = capture.capture_in_dosbox(dosbox) if dosbox else {}
captured.update(capture.capture_in_qemu(qemu) if qemu else {})
for machine, (profile, code, _) in captured.items():
    if code != 0:
        sys.exit(f"{machine}: VCSNAP ended with exit code {code}")
    # The profile as DOS wrote it, CR LF line ends and all.
    with open(capture.capture_path(machine), "wb") as f:
        f.write(profile)
    print(f"{capture.capture_path(machine)}: {len(profile)} bytes")

#!/usr/bin/env python3
"""Writes tests/data/captures/MACHINE.json anew: VCSNAP.COM run in DOSBox on
each machine the capture checks use. From the build folder:

    VCSNAP_COM=VCSNAP.COM VCPROBE_SCRSAVE=tests/dos/SCRSAVE.COM \\
        python3 ../tests/capture/make_captures.py
"""
import sys

import capture

for machine, (profile, code, _) in capture.capture_in_dosbox(capture.MACHINES).items():
    if code != 0:
        sys.exit(f"{machine}: VCSNAP ended with exit code {code}")
    # The profile as DOS wrote it, CR LF line ends and all.
    with open(capture.capture_path(machine), "wb") as f:
        f.write(profile)
    print(f"{capture.capture_path(machine)}: {len(profile)} bytes")

#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program on a virtual X server with a desktop's accessibility
# bus, so that Qt sends accessibility events as it would to a screen reader.
# Usage: with_accessibility_bus.sh PROGRAM [ARGUMENT...]
set -u
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
    launcher=$!
    sleep 1
    xvfb-run -a "$@"
    status=$?
    kill $launcher 2>/dev/null
    exit $status' bash "$@"

// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>

// The program's one typeface, "MS Sans Serif", at a size given in points of a 96-dpi screen.
// The size is fixed in pixels so that text measures the same on every screen. Where the
// face is missing, Liberation Sans (metric-compatible with Arial, narrow enough for the
// fixed label boxes) stands in for it, then whatever sans serif the system has.
QFont SansSerifFont(double points, bool bold);

#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The type scale. Each font is the desktop's interface font (or the monospace family below) at a
// pixel size, since sizes in points are logical pixels here. Every font is built once, on first
// use, which must come after the QGuiApplication exists.
namespace wendlark::LarkType {

// Monospace families in order of preference; the first one installed wins.
QStringList monospaceFamilyCandidates();
// The first of `candidates` that the font database knows, else the system's fixed-pitch family.
QString firstInstalledFamily(const QStringList &candidates);
// firstInstalledFamily(monospaceFamilyCandidates()), looked up once.
QString monospaceFamily();

const QFont &body();
const QFont &bodyEmph();
const QFont &bodyReg();
const QFont &bodyMono();
const QFont &bodyMonoEmph();
const QFont &label();
const QFont &labelEmph();
const QFont &labelReg();
const QFont &labelMono();
const QFont &labelMonoReg();
const QFont &caption();
const QFont &captionEmph();
const QFont &captionStrong();
const QFont &captionBold();
const QFont &micro();
const QFont &microReg();
const QFont &microMono();
const QFont &microStrong();
const QFont &chevron();
const QFont &chevronStrong();
const QFont &pip();
const QFont &closeGlyph();
const QFont &formValue();
const QFont &formValueEmph();
const QFont &formValueStrong();
const QFont &heroXL();
const QFont &heroL();
const QFont &heroM();
const QFont &titleL();
const QFont &titleM();
const QFont &badgeBold();
const QFont &iconGlyphCTA();
const QFont &iconGlyphFAB();
const QFont &iconGlyphXL();

} // namespace wendlark::LarkType

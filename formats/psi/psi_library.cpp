// VX2_psi: the PostScript and PDF import plug-in. The interpreter lives in interp/, the output
// driver in driver*.cpp and the document entry in psidyna.cpp.

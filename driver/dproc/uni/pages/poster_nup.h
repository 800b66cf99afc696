// Whether the constraint engine currently allows poster printing: the Layout page and its Style dialog draw
// the poster rows of their N-up lists greyed when it does not.
#pragma once

// 1 unless a poster row ("2x2", "3x3", "4x4") of the N-up option table carries its disabled mark.
int IsPosterNupAllowed();

// CD audio.
#pragma once

void cda_Stop();

// The command pipeline and the command table.
#pragma once

// Sorts the command table for look-ups (start-up).
void cmd_SortTable();
// Mission start: the mouse handler, the message logs, the input state and
// queue, the held commands, the yes and no letters.
void cmd_StartMission();
// One game tick of the pipeline: input to commands, commands run.
void cmd_Tick();
// Clears the input state and the command queue.
void cmd_ResetInput();

// Runs one command line through the pipeline.
void cmd_RunLine(const char* line);
// The command table by name, for the operative's key bindings: the index of
// the entry with that name (case-blind), -1 for none; and an entry's key
// (0 none) and mouse mask (1 left, 2 right, 16 middle).
int cmd_FindCommand(const char* name);
void cmd_SetCommandKeys(int index, int key, unsigned mouseMask);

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

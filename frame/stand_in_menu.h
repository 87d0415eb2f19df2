// The top menu of the interactive shell until the full main menu takes its place: "About ORB"
// and "Quit Program".
#pragma once

// Runs the menu; returns when the user leaves it with Esc ("Quit Program" ends the process).
void run_top_menu();

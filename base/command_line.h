#pragma once

// Cuts a command line or an option text into arguments. The space is the only
// separator, a double quote toggles a quoted state in which spaces do not
// separate, and a token that starts with a double quote loses its first and
// last character. With reserveFirst, element 0 is a null slot counted in count.
// The vector and every text are malloc'ed and belong to the caller.
void SplitCommandLine(const char* text, int* count, char*** vector, bool reserveFirst);

// Cuts the arguments of a command line (what follows the program's name) as
// the C runtime makes argv for main, in its rules since 2008: spaces and tabs
// separate; 2n backslashes before a double quote give n backslashes and the
// quote toggles the quoted state, 2n+1 give n backslashes and a literal
// quote; other backslashes are literal; inside quotes "" is a literal quote
// and the text stays quoted; "" alone is an empty argument. Bytes above 0x7F
// are plain characters (UTF-8 or any ANSI code page). The result has the form
// of SplitCommandLine's, so either can take the other's place.
void SplitWindowsArguments(const char* text, int* count, char*** vector, bool reserveFirst);

// Frees and removes the empty texts of a vector made by SplitCommandLine (as
// a doubled or trailing space, or "", gives), keeping the others in order;
// gives the new count. The vector itself keeps its size.
[[nodiscard]] int DropEmptyArguments(int count, char** vector);

// The arguments of a whole command line (GetCommandLineA's): what follows
// the program's name and the blanks (spaces and tabs) after it. The name is
// quoted up to the next double quote, or else ends at the first blank.
// WinMain's own argument is not used: the C runtime skips every byte above
// 0x7F after the name as a blank (it compares signed characters), losing a
// first argument that starts with a character beyond ASCII.
const char* SkipProgramName(const char* commandLine);

// Releases a vector made by SplitCommandLine.
void FreeArguments(int count, char** vector);

// Returns the next token of a list separated by any of delimiters, cutting the
// text in place; cursor is null before the first call. Empty tokens are skipped.
char* NextToken(char* text, const char* delimiters, char** cursor);

// Compiled against one library's include rule alone, to show which folders
// that library reaches: it includes the header the build names.
#include TC_PROBE_HEADER

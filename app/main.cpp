// Program entry of Morvane. The main window arrives with the desktop layer; until then the
// program starts and ends cleanly.
int main() { return 0; }

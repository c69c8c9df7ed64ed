# Who makes the program, what it is in a line and where it lives: written here only, for the
# project, the fuzz targets' build and everything made from them. common/ puts the vendor and the
# home page into the program's own texts (the window, the report's footer, the settings file);
# the Debian package and its AppStream metadata take them from here too.
set(KEL_SUMMARY "fleet speed calculator for Vorlanthex players")
set(KEL_HOMEPAGE "https://kelmarund.example/")
set(KEL_VENDOR "Kelmarund developers")

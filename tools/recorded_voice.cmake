# The recorded voice: its units (DIFONES2.IND, DIFONES2.DIF), rules and aliases.

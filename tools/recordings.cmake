# The recordings of the letters folder and of the program's messages.

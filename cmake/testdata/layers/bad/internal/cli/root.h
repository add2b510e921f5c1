// The top of the fixture tree.

// The game library is made of whole static modules; this file only gives the target a source.

"""Pieces of the whole-check benchmark: a private Dovecot, a maildir filler, two reference
POP3 clients, a delay proxy and the runner for the program itself."""

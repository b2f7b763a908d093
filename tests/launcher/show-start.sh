#!/bin/sh
# Stands in for the program: says the folder it runs in, then each argument it was given, one a
# line.
pwd
for argument in "$@"; do
    printf '%s\n' "$argument"
done

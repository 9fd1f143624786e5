"""Sequences the state explorer found (shrunk by hypothesis) and that were
mended, replayed by test_explore.py: each a name and its steps, a step being
a rule of explore_machine.Explorer and its arguments, after the defaults."""
from explore_oracles import Signal

SEQUENCES = [
]

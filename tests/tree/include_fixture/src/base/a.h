// Fixture: the ground floor.
int Base();

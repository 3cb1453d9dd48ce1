// The main form's definition: its components in creation order, with their
// stored properties and handler bindings.
#pragma once

class TForm_main;

// Creates every component of the form, owned by and parented to the form.
void LoadFormDefinition(TForm_main& form);

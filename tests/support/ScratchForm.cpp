/*
 * The constructor enters the scratch folder, so Init.ini, written by its bare name, lands there;
 * the destructor deletes the form and clears the global pointer.
 */
#include "ScratchForm.h"

#include <fstream>

#include "app/F_main.h"
#include "platform/vcl/Forms.h"

ScratchForm::ScratchForm(const std::string& prefix) : folder_(prefix) { folder_.Enter(); }

ScratchForm::~ScratchForm() {
    delete Form_main;
    Form_main = nullptr;
}

void ScratchForm::WriteSettings(const std::string& bytes) const {
    std::ofstream("Init.ini", std::ios::binary) << bytes;
}

void ScratchForm::Create() const { Application->CreateForm(Form_main); }

module vantrel.modular {
}

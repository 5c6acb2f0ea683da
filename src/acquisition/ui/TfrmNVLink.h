#pragma once
// The local-racing import dialog; see TfrmLinkImport.h.
#include "acquisition/ui/TfrmLinkImport.h"

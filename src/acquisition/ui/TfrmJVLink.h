#pragma once
// The JRA import dialog; see TfrmLinkImport.h.
#include "acquisition/ui/TfrmLinkImport.h"

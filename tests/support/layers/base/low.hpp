// A base header reaching up into the views: the layer check must refuse it.
#pragma once
#include "ui/high.hpp"

// A view header, here only to be included from below.
#pragma once

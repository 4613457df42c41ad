#include "internal/ui/rules.h"
#include <QtWidgets/QWidget>

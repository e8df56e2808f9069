// The balancer's MySQL row (table `celvo`) and the table's CREATE statement.
#pragma once

#include <string>

#include "devices/celvo_register_image.h"

std::string celvo_row_statement(const CelvoRegisterImage& r);
std::string celvo_table_statement();

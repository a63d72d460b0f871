#pragma once

#include "composer/VelkinSend.h"

// How the composer's sends reach the mail servers; tests put shorter waits here.
void setSendingTransportFactory(TransportFactory factory);

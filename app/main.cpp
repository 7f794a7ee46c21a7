#include "app/korrivan_app.h"

int main(int argc, char** argv)
{
    CKorrivanApp app;
    return app.Run(argc, argv);
}

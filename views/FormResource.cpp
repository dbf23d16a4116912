/*
 * Sets fixed names on an account manager between BeginLoading and Loaded, as loading a form does.
 */
#include "views/FormResource.h"

void LoadUserManResource(TNTUserMan& man) {
    man.BeginLoading();
    man.SetDomainName("DEVDOMAIN");
    man.SetMachineName("\\\\DEVSERVER");
    man.SetUserName("Administrator");
    man.SetGlobalGroupName("Domain Users");
    man.Loaded();
}

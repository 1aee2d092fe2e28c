#import "backoffice/tretaguarda.h"

import { AlertDialog as BaseAlertDialog } from "@base-ui/react/alert-dialog";
import { dialogParts } from "./dialogParts";

export const AlertDialog = dialogParts(BaseAlertDialog);

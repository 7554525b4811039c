import { Dialog as BaseDialog } from "@base-ui/react/dialog";
import { dialogParts } from "./dialogParts";

export const Dialog = dialogParts(BaseDialog);

import { Switch as BaseSwitch } from "@base-ui/react/switch";
import styles from "./Switch.module.css";
import { styled } from "./styled";

export const Switch = {
  Root: styled(BaseSwitch.Root, styles.root),
  Thumb: styled(BaseSwitch.Thumb, styles.thumb),
};

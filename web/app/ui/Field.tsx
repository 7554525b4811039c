import { Field as BaseField } from "@base-ui/react/field";
import styles from "./Field.module.css";
import { styled } from "./styled";

export const Field = {
  Root: styled(BaseField.Root, styles.root),
  Label: styled(BaseField.Label, styles.label),
  Control: styled(BaseField.Control, styles.control),
  Description: styled(BaseField.Description, styles.description),
  Item: styled(BaseField.Item, styles.item),
  Error: styled(BaseField.Error, styles.error),
  Validity: BaseField.Validity,
};

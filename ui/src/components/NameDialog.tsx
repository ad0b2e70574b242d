import './smallDialogs.css';
import { useEffect, useState, type FormEvent } from 'react';
import { Dialog } from './Dialog';
import { Button } from './Button';

interface Props {
  open: boolean;
  title: string;
  /** Label of the one text field. */
  label: string;
  initialValue?: string;
  placeholder?: string;
  submitLabel?: string;
  /** Called with the trimmed, non-blank text. */
  onSubmit: (name: string) => void;
  onClose: () => void;
}

/** Asks for one name: a labelled field, "Cancel" and "Save"; a blank text is not accepted. */
export function NameDialog({ open, title, label, initialValue = '', placeholder, submitLabel = 'Save', onSubmit, onClose }: Props) {
  const [value, setValue] = useState(initialValue);
  const fieldId = 'dialog-input';
  useEffect(() => {
    if (open) setValue(initialValue);
  }, [open, initialValue]);
  const blank = value.trim() === '';
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (blank) return;
    onSubmit(value.trim());
  };
  return (
    <Dialog open={open} onClose={onClose} ariaLabel={title} title={title} closeLabel="Close" width={380}>
      <form className="name-dialog" onSubmit={submit}>
        <label htmlFor={fieldId} className="field-label">
          {label}
        </label>
        <input
          id={fieldId}
          name="dialog-input"
          className="text-input"
          data-autofocus
          autoFocus
          value={value}
          placeholder={placeholder}
          onChange={(e) => setValue(e.target.value)}
        />
        <div className="dialog-actions">
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={blank}>
            {submitLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

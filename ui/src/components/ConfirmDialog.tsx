import './smallDialogs.css';
import type { KeyboardEvent, ReactNode } from 'react';
import { Dialog } from './Dialog';
import { Button } from './Button';

interface Props {
  open: boolean;
  title: string;
  message: ReactNode;
  cancelLabel?: string;
  confirmLabel?: string;
  onConfirm: () => void;
  onClose: () => void;
}

/** Asks before something that cannot be undone; Enter confirms. */
export function ConfirmDialog({ open, title, message, cancelLabel = 'Cancel', confirmLabel = 'Delete', onConfirm, onClose }: Props) {
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Enter' || e.defaultPrevented) return;
    // Enter on the cancel button keeps its own meaning.
    if ((e.target as HTMLElement).dataset?.role === 'cancel') return;
    e.preventDefault();
    onConfirm();
  };
  return (
    <Dialog open={open} onClose={onClose} ariaLabel={title} title={title} closeLabel="Close dialog" width={400}>
      <div className="confirm-dialog" onKeyDown={onKeyDown}>
        <p className="confirm-message">{message}</p>
        <div className="dialog-actions">
          <Button variant="ghost" data-role="cancel" onClick={onClose}>
            {cancelLabel}
          </Button>
          <Button variant="danger" data-autofocus onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}

import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Button } from '../../../components/Button';
import { notify } from '../../../components/toast';
import { getStore } from '../../../store/store';
import { upsertActiveEnvVariable } from '../../../store/slices/environmentsSlice';
import type { QuickAddRequest } from './variableExtensions';

/** "Add {{name}} to environment": sets or appends the row in the active environment. */
export function QuickAddPopover({ request, onClose }: { request: QuickAddRequest; onClose: () => void }) {
  const [value, setValue] = useState('');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const add = () => {
    const store = getStore();
    if (!store.getState().environments.activeEnvironmentId) {
      notify.error('No active environment. Select an environment first.');
      return;
    }
    store.dispatch(upsertActiveEnvVariable({ key: request.name, value }));
    notify.success(`Added "{{${request.name}}}" to active environment.`, 2500);
    onClose();
  };
  const left = Math.max(8, Math.min(request.rect.left, window.innerWidth - 280));
  return createPortal(
    <div className="quick-add" role="dialog" aria-label="Add variable" style={{ left, top: request.rect.bottom + 4 }}>
      <div className="quick-add-title">
        Add <code>{`{{${request.name}}}`}</code> to environment
      </div>
      <input
        ref={input}
        className="input"
        placeholder="Value"
        aria-label="Value"
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            add();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onClose();
          }
        }}
      />
      <div className="quick-add-actions">
        <Button variant="secondary" size="sm" onClick={onClose}>
          Cancel
        </Button>
        <Button variant="primary" size="sm" onClick={add}>
          Add
        </Button>
      </div>
    </div>,
    document.body,
  );
}

import { useEffect, useState } from 'react';
import { subscribeToasts, type ToastEvent } from '../features/notify/toast';

// Short notices at the bottom right.
export function Toasts() {
  const [items, setItems] = useState<ToastEvent[]>([]);
  useEffect(
    () =>
      subscribeToasts((t) => {
        setItems((list) => [...list, t]);
        setTimeout(() => setItems((list) => list.filter((x) => x.id !== t.id)), t.durationMs);
      }),
    [],
  );
  return (
    <div className="toasts" aria-live="polite">
      {items.map((t) => (
        <div key={t.id} className={`toast toast-${t.kind}`} role={t.kind === 'error' ? 'alert' : 'status'}>
          {t.text}
        </div>
      ))}
    </div>
  );
}

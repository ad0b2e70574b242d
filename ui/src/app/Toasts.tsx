import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { Toaster } from 'sonner';

function rootIsLight(): boolean {
  return document.documentElement.classList.contains('light');
}

// Notices at the bottom right, in the light or dark variant of the applied theme. They live beside the
// page, not in it, so that an open dialog's notices (its failures) are still seen and announced.
export function Toasts() {
  const [light, setLight] = useState(rootIsLight);
  useEffect(() => {
    const obs = new MutationObserver(() => setLight(rootIsLight()));
    obs.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => obs.disconnect();
  }, []);
  return createPortal(
    <div className="toasts-layer" data-over-modals="">
      <Toaster position="bottom-right" theme={light ? 'light' : 'dark'} />
    </div>,
    document.body,
  );
}

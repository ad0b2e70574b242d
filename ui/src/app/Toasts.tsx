import { useEffect, useState } from 'react';
import { Toaster } from 'sonner';

function rootIsLight(): boolean {
  return document.documentElement.classList.contains('light');
}

// Notices at the bottom right, in the light or dark variant of the applied theme.
export function Toasts() {
  const [light, setLight] = useState(rootIsLight);
  useEffect(() => {
    const obs = new MutationObserver(() => setLight(rootIsLight()));
    obs.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => obs.disconnect();
  }, []);
  return <Toaster position="bottom-right" theme={light ? 'light' : 'dark'} />;
}

import './bridge/closeFlush';
import { installDesktopAPI } from './bridge/desktopApi';
import { createRoot } from 'react-dom/client';
import { StartScreen } from './app/StartScreen';
import { applyStoredThemeBeforePaint } from './features/settings';
import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-600.css';
import '@fontsource/inter/latin-700.css';
import '@fontsource/ibm-plex-mono/latin-400.css';
import './styles/themes/index.css';
import './styles/base.css';
import './styles/components.css';
import './styles/layout.css';

// The bridge exists before the first render and is never replaced.
installDesktopAPI();
// The stored theme is on the root before the shell paints.
void applyStoredThemeBeforePaint();

const root = createRoot(document.getElementById('root')!);
root.render(<StartScreen />);

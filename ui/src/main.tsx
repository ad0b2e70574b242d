import './bridge/closeFlush';
import { installDesktopAPI } from './bridge/desktopApi';
import { createRoot } from 'react-dom/client';
import { StartScreen } from './app/StartScreen';
import './styles/base.css';
import './styles/components.css';

// The bridge exists before the first render and is never replaced.
installDesktopAPI();

const root = createRoot(document.getElementById('root')!);
root.render(<StartScreen />);

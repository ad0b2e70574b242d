// The console's own writer and its entry action, built for the page by the console benchmark: the
// entries it measures are made by the same code as a send makes them (each with its id and time).
export { createConsoleLogger } from '../ui/src/request/console/logging';
export { addLog, consoleSinkFor } from '../ui/src/store/slices/consoleSlice';

// Placeholder entry; the page start-up replaces it.
document.getElementById('root')!.textContent = 'Wisplet'

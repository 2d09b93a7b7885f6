// Graph sources land here.
